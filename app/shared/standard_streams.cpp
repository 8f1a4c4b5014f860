#include "app/shared/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace app {
namespace {

bool g_closed[3] = {};

}  // namespace

void KeepStandardStreamsOpen() {
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        g_closed[fd] = true;
        // open gives the lowest free number: this one, since those below are open.
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

bool WasClosedAtStart(int fd) { return fd >= 0 && fd < 3 && g_closed[fd]; }

}  // namespace app
