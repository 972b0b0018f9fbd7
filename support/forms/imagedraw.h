// Picture files drawn onto a device context: stretched into a box, or
// turned by an angle and fitted into a box.
#pragma once

#include "platform/gfx/dc.h"

#include <string>

// Turns the picture counter-clockwise by angle degrees (clamped to -360 ..
// 360) around its centre and draws it as large as the box allows, centred,
// its proportions kept. False with error "DeviationDraw error " and the
// reason when the picture cannot be loaded or drawn.
bool DeviationDraw(platform::TDeviceContext& dc, const platform::TRect& box, const std::string& file,
                   std::string& error, double angle);

// Stretches the picture into the box (proportions not kept). False with
// error "Image::FromFile error " and the reason when it cannot be loaded.
bool DrawImageFile(platform::TDeviceContext& dc, const std::string& file, std::string& error, int left, int top,
                   int right, int bottom);
