/*
 * Compiles text only to report failure: tokenizer errors with line and character, other library
 * errors by message alone.
 */
#include <iostream>
#include <quorlane/quorlane.hpp>
#include <string_view>

void report(std::string_view text) {
    try {
        quorlane::compile(text);
    } catch (const quorlane::TokenizerException& e) {
        std::cerr << e.what() << " at line " << e.line() << ", character " << e.character() << '\n';
    } catch (const quorlane::Exception& e) {
        std::cerr << e.what() << '\n';
    }
}
