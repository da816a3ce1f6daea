/* The plain C reader the server link is compared with: one thread writes COUNT small server
 * messages to a loopback socket as fast as it can, the main thread reads them with recv() into a
 * buffer of BUFFER bytes (2048, as the game view's receive loop) and counts the line ends with
 * memchr. Nothing is parsed or applied: the rate a bare reader takes messages off the socket.
 *
 *   plain_reader COUNT [BUFFER]
 *
 * Prints one JSON line: messages, seconds, messagesPerSecond. The messages are those of gv_bench's
 * BM_ServerMessagesApplied: "WorldWarData<unit{8_I_4_4_4:}>\n" for I = 1 .. COUNT. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static long count;
static int listenFd;

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void sendAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) {
            perror("send");
            exit(1);
        }
        p += k;
        n -= (size_t)k;
    }
}

static char* stream;
static size_t streamSize;

/* The whole stream is written before the clock starts, as gv_bench's sender does. */
static void buildStream(void) {
    stream = malloc((size_t)count * 48 + 64);
    for (long i = 1; i <= count; ++i)
        streamSize += (size_t)sprintf(stream + streamSize, "WorldWarData<unit{8_%ld_4_4_4:}>\n", i);
}

static void* sender(void* arg) {
    (void)arg;
    int fd = accept(listenFd, NULL, NULL);
    if (fd < 0) {
        perror("accept");
        exit(1);
    }
    for (size_t at = 0; at < streamSize; at += 64 * 1024) {
        const size_t n = streamSize - at < 64 * 1024 ? streamSize - at : 64 * 1024;
        sendAll(fd, stream + at, n);
    }
    close(fd);
    return NULL;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s COUNT [BUFFER]\n", argv[0]);
        return 2;
    }
    count = atol(argv[1]);
    size_t bufferSize = argc > 2 ? (size_t)atol(argv[2]) : 2048;
    buildStream();
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listenFd = socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd < 0 || bind(listenFd, (struct sockaddr*)&addr, sizeof addr) != 0 || listen(listenFd, 1) != 0) {
        perror("listen");
        return 1;
    }
    socklen_t len = sizeof addr;
    getsockname(listenFd, (struct sockaddr*)&addr, &len);

    int fd = socket(AF_INET, SOCK_STREAM, 0);
    pthread_t t;
    pthread_create(&t, NULL, sender, NULL);
    if (connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0) {
        perror("connect");
        return 1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char* buffer = malloc(bufferSize);
    long lines = 0;
    const double start = now();
    while (lines < count) {
        ssize_t n = recv(fd, buffer, bufferSize, 0);
        if (n <= 0) break;
        const char* p = buffer;
        const char* end = buffer + n;
        while ((p = memchr(p, '\n', (size_t)(end - p))) != NULL) {
            ++lines;
            ++p;
        }
    }
    const double seconds = now() - start;
    pthread_join(t, NULL);
    close(fd);
    free(buffer);
    free(stream);
    if (lines != count) {
        fprintf(stderr, "read %ld of %ld messages\n", lines, count);
        return 1;
    }
    printf("{\"messages\": %ld, \"seconds\": %.6f, \"messagesPerSecond\": %.1f}\n", lines, seconds,
           (double)lines / seconds);
    return 0;
}
