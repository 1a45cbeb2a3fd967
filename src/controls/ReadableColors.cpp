/*
 * Picks text colours by measured contrast. Colours are reduced to a relative luminance, two
 * luminances give a ratio, and the readable functions compare that ratio with ReadableContrast.
 */
#include "ReadableColors.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Undoes the sRGB curve, turning a component of 0..255 into linear light of 0..1, since luminance
// weights apply to linear values only.
double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextOn(const QColor &background, const QColor &preferred) {
    if (contrastRatio(background, preferred) >= ReadableContrast)
        return preferred;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // The better of the two reaches 4.5 on any opaque background: at the worst luminance, about
    // 0.18, both give about 4.58.
    return contrastRatio(background, black) >= contrastRatio(background, white) ? black : white;
}

QColor readableGreyOn(const QColor &background, const QColor &grey, const QColor &text) {
    const QColor target = readableTextOn(background, text);
    const QColor from = grey.toRgb();
    const QColor to = target.toRgb();
    // The first step of 1/255 of the way that reads: the grey stays as close
    // to itself as it can.
    constexpr int Steps = 255;
    for (int step = 0; step <= Steps; ++step) {
        // Step 0 is the grey itself and step 255 the target. From 128 towards 0, step 51 gives 128
        // - 25 = 103.
        const auto mix = [step](int a, int b) { return a + (b - a) * step / Steps; };
        const QColor mixed(mix(from.red(), to.red()), mix(from.green(), to.green()),
                           mix(from.blue(), to.blue()));
        if (contrastRatio(background, mixed) >= ReadableContrast)
            return mixed;
    }
    return target;
}

bool isDark(const QColor &color) {
    // Around this luminance black and white text contrast equally; below it white reads better.
    return luminance(color) < 0.18;
}

} // namespace corvane
