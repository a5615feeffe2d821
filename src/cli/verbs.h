// The verbs of mivuno-cli. Each verb lives in its own file; main.cpp holds the one table that lists them.
// A verb returns the process exit status: 0 success, 1 failure, 2 usage error.
#pragma once

namespace mivuno::cli {

// argv[0] is the verb's own name; argv[1..argc-1] its arguments.
int runPush(int argc, char** argv);       // verb_push.cpp
int runServe(int argc, char** argv);      // verb_serve.cpp
int runAddresses(int argc, char** argv);  // verb_serve.cpp
int runList(int argc, char** argv);       // verb_list.cpp
int runListCheck(int argc, char** argv);  // verb_check.cpp: "list check ..."
int runSearch(int argc, char** argv);     // verb_search.cpp

// push http://IP:PORT/DESCRIPTION-PATH ADDRESS: fetches the device description, then pushes as upnp://
// (verb_search.cpp, beside the other discovery verbs).
int pushViaDescription(const char* descriptionUrl, const char* addressUtf8);

// Prints the usage of one verb (or of all with nullptr) to stderr; returns 2 for a usage error.
int usageError(const char* verb);

}  // namespace mivuno::cli
