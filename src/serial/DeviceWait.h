// The wait both descriptor-backed devices (a tty, a TCP connection) share: poll() on the
// device next to the wake events.
#pragma once

#include <initializer_list>

#include "serial/SerialDevice.h"

// Ready, Woken by one of the events, TimedOut, or Failed when the poll fails or the device
// hung up with nothing left to read (a pty whose other side closed, an unplugged adapter, a
// connection the other end closed): such a device would otherwise read as readable for ever.
WaitResult WaitOnDevice(int fd, short events, int timeoutMs,
                        std::initializer_list<const CPollEvent*> wake);
