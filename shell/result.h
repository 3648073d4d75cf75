#pragma once
// The shell speaks the program-wide result type.
#include "common/result.h"

namespace shell {

using common::Error;
using common::Result;
using common::Status;
using common::success;
using common::Unit;

}  // namespace shell
