#include <fstream>
#include <iterator>
#include <map>
#include <quorlane/quorlane.hpp>
#include <string>
#include <vector>

// Compile once, at build or deploy time, and store the archive.
void storePage(const std::string& path) {
    std::map<std::string, quorlane::CompiledTemplate> partials{
        {"footer", quorlane::compile("-- {{site}}\n")}};
    auto page = quorlane::compile("{{title}}\n{{>footer}}");
    std::vector<unsigned char> bytes =
        quorlane::serializeArchivedTemplate(page, partials, quorlane::ArchivedTemplateLimits());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Load it later, without compiling. An archive written by another build is refused as
// Unsupported: then the page is compiled from its source and stored again.
std::string renderStored(const std::string& path, const quorlane::Data& data) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        quorlane::ArchivedTemplate page =
            quorlane::loadArchivedTemplate(bytes, quorlane::ArchivedTemplateLimits());
        return quorlane::render(page, data);
    } catch (const quorlane::ArchivedTemplateException& e) {
        if (e.reason() != quorlane::ArchivedTemplateError::Unsupported) throw;
        storePage(path);
        return renderStored(path, data);
    }
}
