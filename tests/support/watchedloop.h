#pragma once

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

// Runs the application's event loop in a test that expects the program to end it, and returns
// its exit code. A program that never ends runs no timer of its own: the watch is kept from
// another thread, which aborts the test with "FAIL: " and what when the loop is still running
// after ms.
inline int execWatched(int ms, const char *what)
{
    std::promise<void> ended;
    std::thread watchdog([watch = ended.get_future(), ms, what] {
        if (watch.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready)
            return;
        std::fprintf(stderr, "FAIL: %s\n", what);
        std::abort();
    });
    const int code = QApplication::exec();
    ended.set_value();
    watchdog.join();
    return code;
}
