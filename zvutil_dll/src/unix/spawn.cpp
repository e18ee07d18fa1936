// Child processes. The child runs only async-signal-safe calls between fork and exec, since the
// parent may be a virtual machine with many threads.
#include <errno.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ut_machine.h"

int UT_Spawn(char* const argv[], int* status) {
    if (argv == nullptr || argv[0] == nullptr) return 0;
    const pid_t child = fork();
    if (child < 0) return 0;
    if (child == 0) {
        execv(argv[0], argv);
        _exit(255);
    }
    int raw = 0;
    pid_t waited;
    do {
        waited = waitpid(child, &raw, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child) return 0;
    if (status != nullptr) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return 1;
}
