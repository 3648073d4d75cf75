#pragma once

namespace scorinda {

// Starts the application and runs it until its last window has closed.
void run();

}  // namespace scorinda
