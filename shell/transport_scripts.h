#pragma once
// The page-side transport scripts, built in from shell/transport/*.js (page tests run the same files).
namespace shell::scripts {

// A function expression of the window label that defines window.shell in the page's world.
extern const char* const kPage;
// The relay in the shell's isolated world, the only script that can post to the host.
extern const char* const kRelay;

}  // namespace shell::scripts
