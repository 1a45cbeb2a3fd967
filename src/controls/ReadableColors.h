#pragma once

#include <QColor>

namespace corvane {

// Colours of our own are paired with a text colour that can be read on them,
// under a light or a dark palette alike.

// The lowest contrast ratio text may have on its background (WCAG AA for
// normal text).
inline constexpr double ReadableContrast = 4.5;

// The WCAG contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);

// `preferred` when it can be read on `background`, otherwise black or white,
// whichever reads better there.
QColor readableTextOn(const QColor &background, const QColor &preferred);

// The grey nearest to `grey` that can be read on `background`: it is moved
// towards `text` (the palette's text colour) only as far as needed.
QColor readableGreyOn(const QColor &background, const QColor &grey, const QColor &text);

// Whether a colour is dark: a dark palette has a dark base.
bool isDark(const QColor &color);

} // namespace corvane
