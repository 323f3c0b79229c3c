#pragma once

// Work that the window needs and that can run while the application object is
// being made, which mostly waits on the display: the font configuration, then
// the system's port list. One thread, since a second would compete with the
// main one for the other core.
namespace EarlyWork {

void start();

} // namespace EarlyWork
