// Runs a parsed host script against a filter, as a host drives it.
//
// The runner makes the host objects, queries each receiver for the interface of the call,
// passes the arguments (arrays in memory of exactly their length, so that a reading past the end
// is caught by the sanitizers), keeps outputs under their names, checks results against "=>",
// tracks which data object each document goes to and shows progress. At the end it keeps the
// documents that closed successfully and discards the rest, so a failed document leaves its
// target as it was.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <atlbase.h>

#include "ScriptParser.h"
#include "kvhost/KvHost.h"

namespace kvsave {

struct RunEnvironment {
    IUnknown* filter = nullptr;                         // the object named "filter"
    IKvDataObject* output = nullptr;                    // the object named "output"
    kvhost::DataObjectControl* outputControl = nullptr; // and its control
    std::function<void(const std::string&)> report;     // messages (errors, trace), one line each
    std::function<void(int done, int total)> progress;  // pages done of a long document; may be empty
    int progressAbove = 3;                              // documents of more pages than this show progress
    bool trace = false;                                 // report every call and its result
};

class Runner;

// Runs the statements of a script in order, each as soon as it is read. A call whose result
// the script did not expect is reported as FILE:LINE with the result, and the run stops there:
// Finish then closes an open document, releases every object and discards every data object's
// output. When all went as expected, the data objects whose documents closed successfully keep
// their output (a file storage is renamed over its target) and the others are discarded.
class ScriptRun {
public:
    ScriptRun(const std::string& file, const RunEnvironment& env);
    ~ScriptRun();
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    // Runs one statement; false when the run stops (reported).
    bool Step(const Statement& s);
    // Ends the run; true when everything went as expected and was kept.
    bool Finish(bool ok);

private:
    void OutOfMemory();
    std::unique_ptr<Runner> runner_;
    const std::string file_;
    const RunEnvironment& env_;
};

} // namespace kvsave
