/*
 * Serves one native messaging connection against one plug-in instance. "open" checks the page
 * origin, loads the module and creates the instance, and every other op requires it. Sign, verify,
 * encrypt, decrypt and the timestamp ops build a parameter object from the request's "prop" fields
 * and call the plug-in method named by the op. They then copy the result object's texts, numbers
 * and per-entry certificate and timestamp info into JSON. Malformed input and plug-in refusals
 * abort the request by throwing RequestError through Malformed and Refused.
 */
#include "native/Session.h"

#include <stdlib.h>

#include <climits>
#include <regex>

#include "host/BrowserTable.h"
#include "host/PageWindow.h"

namespace native {

using nlohmann::json;

namespace {

// Fields a parameter object accepts as text. Any other name except outputType, lang, certs and
// infoCount makes the request malformed.
const char* const kPropTexts[] = {"cFileNames", "xmlNodePaths",    "references",
                                  "cURIId",     "cSigId",          "hmacPassword",
                                  "CAs",        "IdAttributeName", "signatureType"};
const char* const kTSPropTexts[] = {"cFileToTimestamp", "cTSPFile", "cTSAServer", "cSigId"};
// Read back from each certificate info object; a missing or non-string field becomes "".
const char* const kCertTexts[] = {"serialNumber", "subject",     "issuer",   "status",
                                  "certHash",     "certHashB64", "subjectDN"};
const char* const kTSInfoTexts[] = {"policy",       "digest",       "digestAlg",
                                    "creationTime", "serialNumber", "nonce"};
// Certificate entries a parameter object holds.
constexpr int kParameterCerts = 2;

[[noreturn]] void Malformed() { throw RequestError{kMalformed, 790}; }
[[noreturn]] void Refused() { throw RequestError{kRefused, 792}; }

int32_t IntField(const json& value) {
    // Only JSON integers within int32 pass. Both 3.0 and 2147483648 are malformed.
    if (!value.is_number_integer()) Malformed();
    const auto number = value.get<int64_t>();
    if (number < INT32_MIN || number > INT32_MAX) Malformed();
    return static_cast<int32_t>(number);
}

template <std::size_t N>
bool IsOneOf(const std::string& name, const char* const (&names)[N]) {
    for (const char* known : names)
        if (name == known) return true;
    return false;
}

void Set(NPObject* object, const char* name, const Argument& value) {
    if (!SetProperty(object, name, value)) Refused();
}

// Builds the plug-in's certificate information object for a parameter object's entry.
ObjectRef CertInfoFrom(NPObject* plugin, const json& entry) {
    if (!entry.is_object()) Malformed();
    // A fresh info object is created for each table entry.
    ObjectRef info = CallForObject(plugin, "createCertInfoObject", {});
    if (!info) Refused();
    for (const auto& [name, value] : entry.items()) {
        // "error" is the only numeric field; every other key must be a string named in kCertTexts.
        if (name == "error") {
            Set(info.get(), "error", Argument::Int(IntField(value)));
        } else if (IsOneOf(name, kCertTexts) && value.is_string()) {
            Set(info.get(), name.c_str(), Argument::Text(value.get_ref<const std::string&>()));
        } else {
            Malformed();
        }
    }
    return info;
}

// The parameter object's certificate table: entries below its count, written in order as
// setCertInfo writes them, then the count itself.
void FillCertTable(NPObject* plugin, NPObject* prop, const json& fields) {
    const auto certs = fields.find("certs");
    const auto count = fields.find("infoCount");
    // Both keys absent means no table. Anything else needs both, with a certs length equal to
    // infoCount; for example, infoCount 3 or a count of 1 with two certs is malformed.
    if (certs == fields.end() && count == fields.end()) return;
    if (certs == fields.end() || count == fields.end() || !certs->is_array()) Malformed();
    const int32_t used = IntField(*count);
    if (used < 0 || used > kParameterCerts || certs->size() != static_cast<std::size_t>(used))
        Malformed();
    for (int32_t i = 0; i < used; ++i) {
        ObjectRef info = CertInfoFrom(plugin, (*certs)[static_cast<std::size_t>(i)]);
        OwnedVariant ignored;
        // `info` stays alive through its ObjectRef during the call, because Argument::Object takes
        // no reference.
        if (!Call(prop, "setCertInfo", {Argument::Int(i), Argument::Object(info.get())}, ignored))
            Refused();
    }
    Set(prop, "infoCount", Argument::Int(used));
}

template <std::size_t N>
ObjectRef BuildParameters(NPObject* plugin, const char* factory, const char* const (&texts)[N],
                          const json& fields) {
    if (!fields.is_object()) Malformed();
    ObjectRef prop = CallForObject(plugin, factory, {});
    if (!prop) Refused();
    for (const auto& [name, value] : fields.items()) {
        if (name == "outputType" || name == "lang") {
            Set(prop.get(), name.c_str(), Argument::Int(IntField(value)));
        } else if (IsOneOf(name, texts) && value.is_string()) {
            Set(prop.get(), name.c_str(),
                Argument::Text(value.template get_ref<const std::string&>()));
        } else if (name != "certs" && name != "infoCount") {
            Malformed();
        }
    }
    FillCertTable(plugin, prop.get(), fields);
    return prop;
}

template <std::size_t N>
json ReadTexts(NPObject* object, const char* const (&names)[N]) {
    json texts = json::object();
    // Every name is always present in the JSON, as "" when unreadable.
    for (const char* name : names) texts[name] = GetText(object, name).value_or("");
    return texts;
}

json CertFields(NPObject* info) {
    json fields = ReadTexts(info, kCertTexts);
    // A missing or non-numeric error reads as 0.
    fields["error"] = GetInt(info, "error").value_or(0);
    return fields;
}

bool IsUtf8(const std::string& text) {
    try {
        // nlohmann's dump throws type_error on invalid UTF-8, which is the signal used here.
        json(text).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

json TSFields(NPObject* info) { return ReadTexts(info, kTSInfoTexts); }

// The first `count` entries of a result object's table, each read from the object `method`
// (getCertInfo or getTSInfo) gives; null where it gives none.
json ReadEntries(NPObject* result, const char* method, int32_t count, json (*read)(NPObject*)) {
    json entries = json::array();
    for (int32_t i = 0; i < count; ++i) {
        ObjectRef entry = CallForObject(result, method, {Argument::Int(i)});
        // A null placeholder keeps entry i at index i.
        entries.push_back(entry ? read(entry.get()) : json(nullptr));
    }
    return entries;
}

// "scheme://host[:port]" as a browser gives a page's origin; only web pages use the host.
bool IsWebOrigin(const std::string& origin) {
    static const std::regex pattern(
        R"(https?://([a-z0-9]([a-z0-9-]*[a-z0-9])?\.)*[a-z0-9]([a-z0-9-]*[a-z0-9])?(:[0-9]{1,5})?)"
        R"(|https?://\[[0-9a-f:.]+\](:[0-9]{1,5})?)");
    return origin.size() <= 300 && std::regex_match(origin, pattern);
}

}  // namespace

Session::Session(std::string pluginPath) : pluginPath_(std::move(pluginPath)) {}

Session::~Session() {
    // The plug-in reference is released before instances are destroyed and the module shut down;
    // identifiers go last.
    plugin_.reset();
    module_.DestroyInstances();
    module_.Shutdown();
    host::ReleaseIdentifiers();
}

json Session::Run(const std::string& op, const json& request) {
    if (op == "open") return Open(request);
    // Every op other than open requires a loaded instance.
    if (!plugin_) Refused();
    if (op == "version") return json{{"version", GetText(plugin_.get(), "version").value_or("")}};
    if (op == "selectDefaultCert") return SelectDefaultCert(request);
    return Operation(op, request);
}

json Session::Open(const json& request) {
    // loaded_ is set before loading, so a second open is malformed even if the first one failed to
    // load.
    if (loaded_) Malformed();
    const auto origin = request.find("origin");
    if (origin == request.end() || !origin->is_string() ||
        !IsWebOrigin(origin->get_ref<const std::string&>()))
        Malformed();
    loaded_ = true;
    // The extension opens a connection only for a site the user allowed; the plug-in must
    // not ask again.
    const std::string site = origin->get<std::string>();
    const char* listed = getenv("QUORVEX_ALLOW_ORIGINS");
    const std::string allowed = listed && *listed ? std::string(listed) + "," + site : site;
    setenv("QUORVEX_ALLOW_ORIGINS", allowed.c_str(), 1);
    host::SetPageAddress(site + "/");

    std::string error;
    if (!module_.Load(pluginPath_, error)) {
        fprintf(stderr, "quorvex-native: %s\n", error.c_str());
        Refused();
    }
    NPObject* plugin = module_.NewInstance(error);
    if (!plugin) {
        fprintf(stderr, "quorvex-native: %s\n", error.c_str());
        Refused();
    }
    plugin_.reset(plugin);
    return json{{"version", GetText(plugin, "version").value_or("")}};
}

json Session::Operation(const std::string& op, const json& request) {
    // The timestamp ops take their parameters from the TS factory and its own text list.
    const bool timestamps = op == "timestamp" || op == "verifyTimestamp";
    if (!timestamps && op != "sign" && op != "verify" && op != "encrypt" && op != "decrypt")
        Malformed();
    const auto fields = request.find("prop");
    if (fields == request.end()) Malformed();
    ObjectRef prop =
        timestamps ? BuildParameters(plugin_.get(), "createTSPropObject", kTSPropTexts, *fields)
                   : BuildParameters(plugin_.get(), "createPropObject", kPropTexts, *fields);
    ObjectRef result = CallForObject(plugin_.get(), op.c_str(), {Argument::Object(prop.get())});
    if (!result) Refused();
    // The single infoCount bounds both the certificate and the timestamp tables.
    const int32_t count = GetInt(result.get(), "infoCount").value_or(0);
    const std::string xml = GetText(result.get(), "xml").value_or("");
    json reply{{"xml", xml},
               {"errorMessage", GetText(result.get(), "errorMessage").value_or("")},
               {"error", GetInt(result.get(), "error").value_or(0)},
               {"referenceURIs", GetText(result.get(), "referenceURIs").value_or("")},
               {"infoCount", count},
               {"certs", ReadEntries(result.get(), "getCertInfo", count, &CertFields)},
               {"timestamps", ReadEntries(result.get(), "getTSInfo", count, &TSFields)}};
    // Bytes that are no UTF-8 (a decrypted binary file) reach the page exactly only as Base64.
    if (!IsUtf8(xml)) reply["xmlBase64"] = GetText(result.get(), "xmlBase64").value_or("");
    return reply;
}

json Session::SelectDefaultCert(const json& request) {
    const auto mode = request.find("mode");
    const auto language = request.find("language");
    const auto filter = request.find("filter");
    // mode and language are only checked as integers by IntField in the call below.
    if (mode == request.end() || language == request.end() || filter == request.end() ||
        !filter->is_string())
        Malformed();
    ObjectRef info =
        CallForObject(plugin_.get(), "selectDefaultCert",
                      {Argument::Int(IntField(*mode)), Argument::Int(IntField(*language)),
                       Argument::Text(filter->get_ref<const std::string&>())});
    if (!info) Refused();
    json certs = json::array();
    const int32_t count = GetInt(info.get(), "infoCount").value_or(0);
    for (int32_t i = 0; i < count; ++i) {
        OwnedVariant ignored;
        // loadCert(i) repoints `info` itself at certificate i, so its fields must be read before
        // the next loadCert.
        if (!Call(info.get(), "loadCert", {Argument::Int(i)}, ignored)) Refused();
        certs.push_back(CertFields(info.get()));
    }
    return json{{"certs", certs}};
}

}  // namespace native
