#pragma once

// Caps Lock and Num Lock as the display reports them; not known where it cannot tell (a
// display other than X11, or none).
struct TKeyLocks {
    bool Known = false;
    bool Caps = false;
    bool Num = false;
};

TKeyLocks CurrentKeyLocks();
