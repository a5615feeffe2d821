// A process that runs our media server on one file, for the benchmarks: prints its port, serves until SIGTERM
// or SIGINT. usage: media_server_host FILE [sendfile|readsend] [CHUNK_BYTES]
#include "platform/net.h"
#include "server/media_server.h"

#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace mivuno::server;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: media_server_host FILE [sendfile|readsend] [CHUNK_BYTES]\n");
        return 2;
    }
    MediaServerOptions options;
    if (argc >= 3 && std::strcmp(argv[2], "readsend") == 0) options.transfer = TransferMode::readSend;
    if (argc >= 4) options.chunkSize = std::strtoull(argv[3], nullptr, 10);
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    mivuno::platform::IgnoreSigpipe ignoreSigpipe;
    MediaServerState state(options);
    setMediaFile(state, argv[1], argv[1]);
    std::uint16_t port = startMediaServer(state) == 0 ? mediaServerPort(state, 5000) : 0;
    if (port == 0) return 1;
    std::printf("%u\n", port);
    std::fflush(stdout);
    int signal = 0;
    while (sigwait(&endSignals, &signal) != 0) {
    }
    shutdownMediaServer(state);
    waitForIdle(state, 3000);
    return 0;
}
