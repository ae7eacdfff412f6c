#pragma once

// The command line's options, once: the parser (cli/) reads this table, the help
// (texts::commandLineHelp) is made from it in its order, and texts::optionValue() names each
// option's value. A new option is a row here and its texts in messages_cli.cpp.
namespace services {

// What the command line does, one at a time.
enum class Command { None, Print, Dump, Preview, ListPorts };

enum class OptionId {
    Print,
    Dump,
    Preview,
    ListPorts,
    Help,
    Version,
    Port,
    Brightness,
    Tall,
    Output,
    Log
};

constexpr unsigned commandBit(Command c) {
    return 1U << static_cast<unsigned>(c);
}
// The commands that make the receipt's stream.
inline constexpr unsigned kMakingCommands =
    commandBit(Command::Print) | commandBit(Command::Dump) | commandBit(Command::Preview);

struct CommandLineOption {
    const char* name;
    const char* alias; // a short name, or nullptr
    OptionId id;
    bool takesValue;   // "--name value" and "--name=value"; a command's value is its file
    Command command;   // the command an option is, or Command::None
    unsigned commands; // the commands a setting may go with
};

// Every option, in the order the help lists them: the commands, then --help and --version,
// then the settings.
inline constexpr CommandLineOption kCommandLineOptions[] = {
    {"--print", nullptr, OptionId::Print, false, Command::Print, 0},
    {"--dump", nullptr, OptionId::Dump, false, Command::Dump, 0},
    {"--preview", nullptr, OptionId::Preview, false, Command::Preview, 0},
    {"--list-ports", nullptr, OptionId::ListPorts, false, Command::ListPorts, 0},
    {"--help", "-h", OptionId::Help, false, Command::None, 0},
    {"--version", nullptr, OptionId::Version, false, Command::None, 0},
    {"--port", nullptr, OptionId::Port, true, Command::None, commandBit(Command::Print)},
    {"--brightness", nullptr, OptionId::Brightness, true, Command::None, kMakingCommands},
    {"--tall", nullptr, OptionId::Tall, true, Command::None, kMakingCommands},
    {"--output", nullptr, OptionId::Output, true, Command::None, commandBit(Command::Dump)},
    {"--log", nullptr, OptionId::Log, true, Command::None, commandBit(Command::Print)},
};

// --port's default: the port box's first entry.
inline constexpr char kDefaultPort[] = "COM1";

} // namespace services
