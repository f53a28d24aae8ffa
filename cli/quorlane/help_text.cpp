// The help and version texts of quorlane.
#include <string>

#include "command_line.hpp"
#include "quorlane/version.hpp"

namespace quorlane_tool {

// The texts are function-local statics, built once on first call and returned by reference, so a
// caller may keep the reference for the rest of the program. C++ guarantees their first
// initialisation is done once even when threads race.
const std::string& helpText(Command command) {
    // Returned for None, Help, Version and any command without a text of its own. It is the only
    // text that lists every command.
    static const std::string overview =
        "Usage: quorlane <command> [options] [arguments]\n"
        "\n"
        "Render templates with JSON or YAML data, in batches, from archives; check them.\n"
        "\n"
        "Commands:\n"
        "  render TEMPLATE [DATA...]   Render a template with merged data files\n"
        "  compile TEMPLATE -o FILE    Write a template and its partials as an archive\n"
        "  inspect FILE                Describe an archive and check that it loads\n"
        "  check TEMPLATE...           Report every syntax error of templates and partials\n"
        "  help [COMMAND]              Show this help, or the help of one command\n"
        "\n"
        "  -h, --help                  Show this help\n"
        "  -v, --version               Show the version\n"
        "\n"
        "Exit status: 0 success, 1 failure, 2 wrong usage.\n";
    // Shows the two ways to name what is rendered: a TEMPLATE operand, or an archive through
    // --archive. It lists the most options of any text; these correspond to the fields of
    // Invocation.
    static const std::string renderHelp =
        "Usage: quorlane render TEMPLATE [DATA...] [options]\n"
        "       quorlane render --archive FILE [DATA...] [options]\n"
        "\n"
        "Render a template with the data files merged in order: objects member by member,\n"
        "later files winning; any other value replaces what was there. DATA '-' reads\n"
        "standard input.\n"
        "\n"
        "Options:\n"
        "  --format json|yaml          Data format (default: by extension; stdin: JSON)\n"
        "  --set NAME=VALUE            Set a dotted name to a string; may be repeated\n"
        "  --set-json NAME=JSON        Set a dotted name to a JSON value; may be repeated\n"
        "  --env                       Make the environment available as the object env\n"
        "  -p, --partials DIR          Every file under DIR is a partial named by its path\n"
        "  -l, --partial NAME=FILE     Add a named partial; may be repeated\n"
        "  --delimiters 'START STOP'   Delimiters the template and partials start with\n"
        "  --extensions                Layouts and blocks; partials named by the data\n"
        "  -o, --output FILE           The file to write, replaced whole once complete\n"
        "  --escape html|none          Escape values for HTML (default) or not at all\n"
        "  --strict                    Fail on a missing name or partial, with its place\n"
        "  --archive FILE              Render an archive written by quorlane compile\n"
        "  --each NAME                 Render each item of the list NAME to its own -o file\n"
        "  -j, --jobs N                Render --each items on N threads (default: cores)\n"
        "  --max-output BYTES          Largest output of one render\n"
        "  --max-input BYTES           Largest input file: template, partial, data, archive\n"
        "  --max-depth N               Deepest nesting of data and of a render\n"
        "  -h, --help                  Show this help\n";
    // Lists fewer options than render does. This text only describes options and does not decide
    // which ones the command line accepts.
    static const std::string compileHelp =
        "Usage: quorlane compile TEMPLATE -o FILE [options]\n"
        "\n"
        "Write an archive of the template and the partials it uses, directly or through\n"
        "other partials. quorlane render --archive renders it without compiling again.\n"
        "\n"
        "Options:\n"
        "  -o, --output FILE           The file to write, replaced whole once complete\n"
        "  -p, --partials DIR          Every file under DIR is a partial named by its path\n"
        "  -l, --partial NAME=FILE     Add a named partial; may be repeated\n"
        "  --all-partials              Archive every partial, used or not\n"
        "  --delimiters 'START STOP'   Delimiters the template and partials start with\n"
        "  --extensions                Layouts and blocks; partials named by the data\n"
        "  --max-input BYTES           Largest input file: template, partial, data, archive\n"
        "  --max-depth N               Deepest nesting of data and of a render\n"
        "  -h, --help                  Show this help\n";
    // Inspect lists only --max-input and --help.
    static const std::string inspectHelp =
        "Usage: quorlane inspect FILE [options]\n"
        "\n"
        "Describe an archive: format generation, type version, fingerprint, tag, sizes,\n"
        "node count and partial names, and whether it loads. Exits 1 with the reason when\n"
        "it does not.\n"
        "\n"
        "Options:\n"
        "  --max-input BYTES           Largest input file: template, partial, data, archive\n"
        "  -h, --help                  Show this help\n";
    // Documents the FILE:LINE:CHARACTER: MESSAGE form in which check prints syntax errors, and
    // exit status 1 when anything failed.
    static const std::string checkHelp =
        "Usage: quorlane check TEMPLATE... [options]\n"
        "\n"
        "Compile every template and every partial and print each syntax error as\n"
        "FILE:LINE:CHARACTER: MESSAGE. Exits 1 when anything failed.\n"
        "\n"
        "Options:\n"
        "  -p, --partials DIR          Every file under DIR is a partial named by its path\n"
        "  -l, --partial NAME=FILE     Add a named partial; may be repeated\n"
        "  --names                     Print the names each template uses, one per line\n"
        "  --delimiters 'START STOP'   Delimiters the template and partials start with\n"
        "  --extensions                Layouts and blocks; partials named by the data\n"
        "  --max-input BYTES           Largest input file: template, partial, data, archive\n"
        "  --max-depth N               Deepest nesting of data and of a render\n"
        "  -h, --help                  Show this help\n";
    // `quorlane help` with no command, and any command without a case here, fall through to the
    // overview. A new Command needs its own case to get its own text.
    switch (command) {
        case Command::Render: return renderHelp;
        case Command::Compile: return compileHelp;
        case Command::Inspect: return inspectHelp;
        case Command::Check: return checkHelp;
        default: return overview;
    }
}

// Ends in a newline so it can be written out as it is.
std::string versionText() { return std::string("quorlane ") + quorlane_version() + "\n"; }

}  // namespace quorlane_tool
