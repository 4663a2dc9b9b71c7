#include <cstdio>

int main(int argc, char** argv) {
    std::printf("VelmorantScreensaver: mode %s\n", argc > 1 ? argv[1] : "/s");
    std::printf("VelmorantScreensaver: the scene is not available in this build yet\n");
    return 0;
}
