// tavrix-host trace install|remove|show and scenario from-trace: the tracing reader library put in
// place of the library the control would load (which it stands in for, set aside beside it and
// put back by remove, byte for byte), its settings, and what support does with its traces.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "InstalledTraceSettings.h"

// Whether the file is our tracing library (its version resource says so).
bool IsTracingLibrary(const std::wstring& path);

// Whether what a trace leaves beside the library (the library it stood in for, set aside, and
// its settings) is there although the library at that path is not the tracing library: a repair
// of the reader software put its library back over ours. trace remove clears them.
bool HasTraceLeftovers(const std::wstring& library);

// The settings beside a tracing library at that path; defaults for what is missing.
TraceSettings ReadTraceSettings(const std::wstring& library);

// arguments: what follows "trace" or "scenario". Print what they did; give the exit status, or
// -1 for arguments they do not take.
int TraceCommand(const std::vector<std::wstring>& arguments);
int ScenarioCommand(const std::vector<std::wstring>& arguments);

// The trace's text as a table, and as a scenario for the simulator; warnings on stderr.
int ShowTrace(const std::string& trace);
int ScenarioFromTraceCommand(const std::string& trace);
