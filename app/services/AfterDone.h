#pragma once

#include <exception>
#include <string>

#include "app/common/Log.h"

namespace velmaro::app {

// Runs a step that follows work already done and recorded (telling the LAN
// about an output or a cancel). Its failure is logged as "<what>: <reason>"
// and does not turn the finished work into a failure.
template <typename Step>
void AfterDone(const std::string& what, Step&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        Log::Write(what + ": " + error.what());
    }
}

}  // namespace velmaro::app
