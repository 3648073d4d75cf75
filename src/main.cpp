/*
 * The entry point hands everything to scorinda::run; main then returns 0.
 */
#include "src/run.h"

int main() {
  scorinda::run();
}
