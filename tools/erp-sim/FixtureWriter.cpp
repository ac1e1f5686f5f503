/*
 * Turns sessions into fixture XML and writes it so that path holds either its old content or the
 * complete new file. writeSession emits one session element per session with a child element for
 * each entry. Its setText and setAttribute helpers ensure that empty text and unset optional
 * values leave nothing in the output. save builds the text, writes it to a per-process temporary
 * file beside path, syncs it and renames it over path. checkWritable probes, before a recording
 * starts, that the same temporary file can be created.
 */
#include "FixtureWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>

#include "SimError.h"

namespace erpsim {

namespace {

void setText(pugi::xml_node node, const std::string& text) {
  // Empty text adds no text node, so the element is written empty.
  if (!text.empty()) node.text().set(text.c_str());
}

void setAttribute(pugi::xml_node node, const char* name, const std::string& value) {
  node.append_attribute(name).set_value(value.c_str());
}

void setAttribute(pugi::xml_node node, const char* name, const std::optional<std::string>& value) {
  // An unset optional writes no attribute, so a reader sees the key as absent rather than empty.
  if (value) setAttribute(node, name, *value);
}

void setAttribute(pugi::xml_node node, const char* name, long long value) {
  setAttribute(node, name, std::to_string(value));
}

void writeSession(pugi::xml_node parent, const Session& session) {
  pugi::xml_node node = parent.append_child("session");
  setAttribute(node, "id", session.id);
  for (const std::string& name : session.dataFiles) {
    setAttribute(node.append_child("dataFile"), "name", name);
  }
  for (const auto& property : session.properties) {
    pugi::xml_node child = node.append_child("property");
    setAttribute(child, "name", property.first);
    setText(child, property.second);
  }
  if (session.companyLogo)
    setAttribute(node.append_child("companyLogo"), "url", *session.companyLogo);
  for (const SensitivityImage& image : session.sensitivityImages) {
    pugi::xml_node child = node.append_child("sensitivityImage");
    setAttribute(child, "height", image.height);
    setAttribute(child, "width", image.width);
    setAttribute(child, "url", image.url);
  }
  for (const ApplicationImage& image : session.applicationImages) {
    pugi::xml_node child = node.append_child("applicationImage");
    setAttribute(child, "guid", image.guid);
    setAttribute(child, "url", image.url);
  }
  for (const EnumImage& image : session.enumImages) {
    pugi::xml_node child = node.append_child("enumImage");
    setAttribute(child, "domain", image.domain);
    setAttribute(child, "value", image.value);
    setAttribute(child, "url", image.url);
  }
  for (const AdditionalFile& file : session.additionalFiles) {
    pugi::xml_node child = node.append_child("additionalFile");
    setAttribute(child, "package", file.package);
    setAttribute(child, "module", file.module);
    setAttribute(child, "name", file.name);
    setAttribute(child, "url", file.url);
  }
  for (const Barcode& barcode : session.barcodes) {
    pugi::xml_node child = node.append_child("barcode");
    setAttribute(child, "value", barcode.value);
    setAttribute(child, "parameters", barcode.parameters);
    setAttribute(child, "url", barcode.url);
  }
  for (const Label& label : session.labels) {
    pugi::xml_node child = node.append_child("label");
    setAttribute(child, "code", label.code);
    setAttribute(child, "language", label.language);
    for (const LabelVariant& variant : label.variants) {
      pugi::xml_node entry = child.append_child("variant");
      // A variant's length and height are written only when set; the text follows the empty-text
      // rule of setText.
      if (variant.length) setAttribute(entry, "length", *variant.length);
      if (variant.height) setAttribute(entry, "height", *variant.height);
      setText(entry, variant.text);
    }
  }
  for (const ReportText& text : session.texts) {
    pugi::xml_node child = node.append_child("text");
    setAttribute(child, "number", text.number);
    setAttribute(child, "language", text.language);
    setAttribute(child, "company", text.company);
    setAttribute(child, "errorCode", text.errorCode);
    setText(child, text.text);
  }
  for (const Message& message : session.messages) {
    pugi::xml_node child = node.append_child("message");
    setAttribute(child, "code", message.code);
    setAttribute(child, "language", message.language);
    setText(child, message.text);
  }
  for (const CurrencyFormat& format : session.currencyFormats) {
    pugi::xml_node child = node.append_child("currencyFormat");
    setAttribute(child, "code", format.code);
    setAttribute(child, "currency", format.currency);
    setText(child, format.displayFormat);
  }
}

SimError cannotWrite(const std::string& path, const std::string& why) {
  return SimError(ExitCode::Failure, "cannot write the fixture file " + path + ": " + why);
}

// path's temporary twin in the same folder, so that a rename replaces path
// in one step.
std::string temporaryBeside(const std::string& path) {
  // The process id in the name, as in fixtures.xml.tmp4242, keeps two processes writing beside the
  // same path from sharing one temporary file.
  return path + ".tmp" + std::to_string(::getpid());
}

}  // namespace

std::string FixtureWriter::text(const std::vector<Session>& sessions, const std::string& comment) {
  pugi::xml_document document;
  // The declaration is added as a node here; format_no_declaration in the save call below stops
  // pugixml from adding a second one.
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  document.append_child(pugi::node_comment).set_value(comment.c_str());
  pugi::xml_node root = document.append_child("erpSimFixtures");
  for (const Session& session : sessions) writeSession(root, session);
  std::ostringstream out;
  // Indented, but never inside an element's text, which is kept as it is.
  document.save(out, "  ", pugi::format_indent | pugi::format_no_declaration);
  return out.str();
}

void FixtureWriter::save(const std::string& path, const std::vector<Session>& sessions,
                         const std::string& comment) {
  const std::string content = text(sessions, comment);
  const std::string temporary = temporaryBeside(path);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw cannotWrite(path, std::strerror(errno));
  std::size_t written = 0;
  // write can store fewer bytes than requested, so the loop retries with the rest. EINTR is
  // retried, while any other error or a zero-byte write stops the loop with written short.
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // A short write reports the errno it stopped with, or EIO when errno is 0.
  const int writeError = written == content.size() ? 0 : (errno != 0 ? errno : EIO);
  // fsync runs only after a complete write, and its errno is saved before close can change it.
  const bool synced = writeError == 0 && ::fsync(fd) == 0;
  const int syncError = errno;
  ::close(fd);
  // On any failure the temporary file is removed, so no partial file is left beside path and path
  // itself is untouched.
  if (writeError != 0 || !synced) {
    ::unlink(temporary.c_str());
    throw cannotWrite(path, std::strerror(writeError != 0 ? writeError : syncError));
  }
  // The rename comes only after the fsync, so path is replaced only by content that fsync has
  // reported as written.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // errno is saved first because unlink can overwrite it.
    const int renameError = errno;
    ::unlink(temporary.c_str());
    throw cannotWrite(path, std::strerror(renameError));
  }
}

void FixtureWriter::checkWritable(const std::string& path) {
  const std::string temporary = temporaryBeside(path);
  // O_EXCL makes the probe fail instead of truncating an existing file that already has the
  // temporary name; a probe file that it did create is removed at once.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw cannotWrite(path, std::strerror(errno));
  ::close(fd);
  ::unlink(temporary.c_str());
}

}  // namespace erpsim
