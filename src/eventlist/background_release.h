// Lets go of large things on a pool thread: unmapping a capture of a few
// gigabytes costs the kernel up to half a second, which the window must not
// wait through when the list moves on to another file.
#pragma once

#include <QThreadPool>

#include <utility>

// Drops the caller's references to held (shared pointers and the like); the
// last of them, and with it whatever they own, goes on a pool thread.
template <typename... Held>
void releaseInBackground(Held &&...held)
{
    QThreadPool::globalInstance()->start([... held = std::move(held)]() mutable { (held.reset(), ...); });
}
