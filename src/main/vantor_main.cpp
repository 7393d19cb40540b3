#include <cstdio>

int main(int argc, char** argv) {
    std::puts("vantor");
    return 0;
}
