#pragma once

// The show's own single-precision cosine and arc tangent. The C libraries of the hosts the show runs on
// round these functions differently in the last place for some arguments (glibc's and musl's do), and
// one last place in a hill's height or a saucer's path is sometimes one pixel, so the same show would
// draw different pictures in the window and on the page. These are computed with IEEE basic operations
// only (+ - * /, and the exact nearbyint and fmod), in double, and rounded to float once at the end: the
// same bits on every IEEE host, and the correctly rounded float but for arguments whose exact result lies
// within a relative 2^-50 or so of a half-way point between two floats.
//
// The cosine reduces its argument exactly enough for |x| < 2^26, far beyond anything the show feeds it;
// beyond that it still gives the same bits everywhere, but drifts from the true cosine as |x| grows.

namespace vk {

float show_cos(float x);
// The angle of (x, y) in [-pi, pi], with the C library's rules for zeros, infinities and NaN.
float show_atan2(float y, float x);

}  // namespace vk
