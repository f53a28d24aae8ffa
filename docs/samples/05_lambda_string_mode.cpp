/*
 * Renders a page through an engine whose lambda string mode is set to Literal first.
 */
#include <quorlane/quorlane.hpp>
#include <string>

std::string literalMode(const quorlane::CompiledTemplate& page, const quorlane::Data& data) {
    quorlane::Quorlane engine;
    engine.setLambdaStringMode(quorlane::LambdaStringMode::Literal);
    return engine.render(page, data);
}
