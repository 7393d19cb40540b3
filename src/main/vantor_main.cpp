#include <iostream>
#include <string>
#include <vector>

#include "main/PlayerCommand.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return vantor::cli::PlayerCommand::Main(args, std::cout, std::cerr);
}
