#pragma once

// Keeps Qt's "XDG_RUNTIME_DIR not set" warning off the terminal. Run as root or
// from a bare session it shows at every start, yet nothing here uses the runtime
// folder: Qt makes a private one and carries on. Every other message passes on
// to the handler that was there before.
namespace MessageFilter {

void install();

} // namespace MessageFilter
