#pragma once
// The unit the windows' layouts are given in.

namespace kalv {

// Window layouts are given in twips, 15 to a logical pixel (Qt scales logical pixels with the
// screen); rounded to the nearest pixel, so a 20-twip offset still moves by 1.
constexpr int px(int twips)
{
    return (twips + 7) / 15;
}

} // namespace kalv
