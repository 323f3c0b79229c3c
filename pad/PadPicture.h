#pragma once

#include <QImage>

// The controller picture "pad.png", loaded on first use and kept; a failed load
// is tried again at the next call. Null when there is no picture.
QImage PadPicture();

// Tests drop the cached picture after pointing the resources folder elsewhere.
void ResetPadPictureForTesting();
