/*
 * Loads a picture file and paints it into a box, either stretched or turned and scaled to fit.
 * Both entry points pass their painting step to one helper, which loads the picture, runs the step
 * and turns a failure into false and an error text. On success the error text is left as it was.
 */
#include "support/forms/imagedraw.h"

#include <cmath>
#include <exception>

namespace {

// Loads the picture and hands it to paint. False with error load_error and
// the reason when it cannot be loaded, "DeviationDraw error " and the
// reason when painting throws.
template <class Paint>
bool PaintPictureFile(const std::string& file, std::string& error, const char* load_error, Paint paint)
{
    platform::TBitmap picture;
    std::string reason;
    if (!picture.LoadFromFile(file, reason)) {
        error = load_error + reason;
        return false;
    }
    try {
        // The picture lives only until this function returns, so paint must finish with it during
        // the call.
        paint(picture);
        return true;
    } catch (const std::exception& e) {
        error = std::string("DeviationDraw error ") + e.what();
        return false;
    }
}

} // namespace

bool DeviationDraw(platform::TDeviceContext& dc, const platform::TRect& box, const std::string& file,
                   std::string& error, double angle)
{
    return PaintPictureFile(file, error, "DeviationDraw error ", [&](const platform::TBitmap& picture) {
        const double w = picture.Width(), h = picture.Height();
        const double alpha = std::atan(h / w);
        double r = std::sqrt(w * w + h * h);
        const double bw = box.right - box.left, bh = box.bottom - box.top;

        if (!(angle >= -360)) // also for a value that is not a number
            angle = -360;
        if (angle > 360)
            angle = 360;
        // Brings negative angles to the same direction from 0 up: -90 becomes 270, and -360
        // becomes 0.
        if (angle < 0)
            angle += 360;
        const double theta = angle * M_PI / 180.0;
        // Directions from the centre to the top-left, top-right, bottom-right and bottom-left
        // corners, in that order; alpha is the angle between the diagonal and the horizontal.
        const double phi[4] = {theta + M_PI - alpha, theta + alpha, theta - alpha, theta + M_PI + alpha};

        auto corner = [&](int i, double radius) {
            // The sine is negated because y grows downward on the device; r is the whole diagonal,
            // hence the half.
            return platform::TPointF{std::cos(phi[i]) * radius / 2, -std::sin(phi[i]) * radius / 2};
        };
        double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
        for (int i = 0; i < 4; ++i) {
            const platform::TPointF p = corner(i, r);
            min_x = i ? std::min(min_x, p.x) : p.x;
            max_x = i ? std::max(max_x, p.x) : p.x;
            min_y = i ? std::min(min_y, p.y) : p.y;
            max_y = i ? std::max(max_y, p.y) : p.y;
        }
        // The tighter side decides. A 400 by 300 picture turned by 90 degrees spans 300 by 400; in
        // a 300 by 300 box the scale is 4/3, r shrinks from 500 to 375, and the result is 225 by
        // 300.
        const double scale = std::max(std::abs((max_x - min_x) / bw), std::abs((max_y - min_y) / bh));
        r /= scale;

        // Top-left, top-right and bottom-left corners of the turned picture.
        platform::TPointF points[3];
        // Three corners fix the parallelogram; index 2, the bottom-right one, follows from them.
        const int which[3] = {0, 1, 3};
        for (int k = 0; k < 3; ++k) {
            const platform::TPointF p = corner(which[k], r);
            points[k].x = std::floor(p.x + bw / 2 + 0.5) + box.left;
            points[k].y = std::floor(p.y + bh / 2 + 0.5) + box.top;
        }
        dc.DrawPicture(points, picture);
    });
}

bool DrawImageFile(platform::TDeviceContext& dc, const std::string& file, std::string& error, int left, int top,
                   int right, int bottom)
{
    return PaintPictureFile(file, error, "Image::FromFile error ", [&](const platform::TBitmap& picture) {
        dc.DrawPicture(platform::TRect{left, top, right, bottom}, picture);
    });
}
