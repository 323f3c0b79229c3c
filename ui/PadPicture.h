#pragma once

#include <QImage>

// The controller picture "pad.png" from the resources folder, loaded on first use
// and kept; a failed load is tried again at the next call. Null when there is no
// picture.
QImage PadPicture();

// Starts reading the picture on a thread of its own, so that the decoding runs
// beside the rest of start-up; the next PadPicture() takes it from there.
void PrefetchPadPicture();
