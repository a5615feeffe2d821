// Placeholder until this verb is built.
#include "cli/verbs.h"

#include <cstdio>

namespace mivuno::cli {

int runSearch(int, char** argv) {
    std::fprintf(stderr, "mivuno-cli %s: not built yet\n", argv[0]);
    return 1;
}

int pushViaDescription(const char*, const char*) {
    std::fprintf(stderr, "mivuno-cli push http://: not built yet\n");
    return 1;
}

}  // namespace mivuno::cli
