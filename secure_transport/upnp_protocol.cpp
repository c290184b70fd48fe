#include "secure_transport/upnp_protocol.h"

#include <pugixml.hpp>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace secure_transport {

namespace {

constexpr std::string_view kDeviceNamespace = "urn:schemas-upnp-org:device-1-0";
constexpr std::string_view kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::size_t FindIgnoringCase(std::string_view text, std::string_view what) {
    if (what.size() > text.size()) {
        return std::string_view::npos;
    }
    for (std::size_t i = 0; i + what.size() <= text.size(); ++i) {
        if (EqualsIgnoringCase(text.substr(i, what.size()), what)) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string_view TrimWhitespace(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A URI reference split as in RFC 3986 appendix B; absent parts are distinct from empty ones.
struct UriParts {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

UriParts SplitUri(std::string_view uri) {
    UriParts parts;
    std::size_t pos = 0;
    std::size_t schemeEnd = uri.find_first_of(":/?#");
    if (schemeEnd != std::string_view::npos && schemeEnd > 0 && uri[schemeEnd] == ':') {
        parts.scheme = std::string(uri.substr(0, schemeEnd));
        pos = schemeEnd + 1;
    }
    if (uri.substr(pos, 2) == "//") {
        pos += 2;
        std::size_t end = std::min(uri.find_first_of("/?#", pos), uri.size());
        parts.authority = std::string(uri.substr(pos, end - pos));
        pos = end;
    }
    std::size_t pathEnd = std::min(uri.find_first_of("?#", pos), uri.size());
    parts.path = std::string(uri.substr(pos, pathEnd - pos));
    pos = pathEnd;
    if (pos < uri.size() && uri[pos] == '?') {
        std::size_t end = std::min(uri.find('#', pos), uri.size());
        parts.query = std::string(uri.substr(pos + 1, end - pos - 1));
        pos = end;
    }
    if (pos < uri.size() && uri[pos] == '#') {
        parts.fragment = std::string(uri.substr(pos + 1));
    }
    return parts;
}

void DropLastSegment(std::string& output) {
    std::size_t slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
}

std::string RemoveDotSegments(std::string_view path) {
    std::string input(path);
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.erase(0, 3);
        } else if (input.starts_with("./")) {
            input.erase(0, 2);
        } else if (input.starts_with("/./")) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.erase(0, 3);
            DropLastSegment(output);
        } else if (input == "/..") {
            input = "/";
            DropLastSegment(output);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            std::size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            std::size_t length = next == std::string::npos ? input.size() : next;
            output.append(input, 0, length);
            input.erase(0, length);
        }
    }
    return output;
}

std::string MergePaths(const UriParts& base, const std::string& referencePath) {
    if (base.authority && base.path.empty()) {
        return "/" + referencePath;
    }
    std::size_t slash = base.path.rfind('/');
    if (slash == std::string::npos) {
        return referencePath;
    }
    return base.path.substr(0, slash + 1) + referencePath;
}

std::string Recompose(const UriParts& parts) {
    std::string result;
    if (parts.scheme) {
        result += *parts.scheme + ":";
    }
    if (parts.authority) {
        result += "//" + *parts.authority;
    }
    result += parts.path;
    if (parts.query) {
        result += "?" + *parts.query;
    }
    if (parts.fragment) {
        result += "#" + *parts.fragment;
    }
    return result;
}

pugi::xml_document LoadXml(std::string_view xml) {
    pugi::xml_document document;
    // Plain parsing: no DTD processing exists in this parser, so entities cannot reach outside.
    pugi::xml_parse_result result = document.load_buffer(xml.data(), xml.size());
    if (!result) {
        throw UpnpError(std::string("malformed XML: ") + result.description() + " at offset " +
                        std::to_string(result.offset));
    }
    return document;
}

std::string SelectText(const pugi::xml_node& context, const std::string& query) {
    pugi::xpath_node node = context.select_node(query.c_str());
    return node ? node.node().text().get() : std::string();
}

// An element on the way down from the document, with the namespace its name resolves to.
struct ElementFrame {
    pugi::xml_node node;
    std::string_view namespaceUri;
    std::string_view localName;
    int declarations = 0;
};

// The prefixes in scope while the document is walked: each prefix's bindings, innermost last.
class NamespaceScopes {
public:
    ElementFrame Enter(const pugi::xml_node& element) {
        ElementFrame frame{element, {}, {}, 0};
        for (const pugi::xml_attribute& attribute : element.attributes()) {
            const std::string_view name = attribute.name();
            if (name == "xmlns" || name.starts_with("xmlns:")) {
                const std::string prefix(name == "xmlns" ? std::string_view() : name.substr(6));
                bindings_[prefix].push_back(attribute.value());
                declared_.push_back(prefix);
                ++frame.declarations;
            }
        }
        const std::string_view name = element.name();
        const std::size_t colon = name.find(':');
        const std::string prefix(colon == std::string_view::npos ? std::string_view()
                                                                 : name.substr(0, colon));
        frame.localName = colon == std::string_view::npos ? name : name.substr(colon + 1);
        const auto found = bindings_.find(prefix);
        if (found != bindings_.end() && !found->second.empty()) {
            frame.namespaceUri = found->second.back();
        }
        return frame;
    }
    void Leave(const ElementFrame& frame) {
        for (int i = 0; i < frame.declarations; ++i) {
            bindings_[declared_.back()].pop_back();
            declared_.pop_back();
        }
    }

private:
    std::unordered_map<std::string, std::vector<std::string_view>> bindings_;
    std::vector<std::string> declared_;
};

// Visits every element in document order, with the frames from the document element down to it,
// until `visit` answers true. One pass over the tree and no recursion, however deep the nesting:
// a description is outside input (up to the size bound), and a query language that resolves each
// name's namespace through its ancestors costs the depth at every step.
void WalkElements(const pugi::xml_document& document,
                  const std::function<bool(const std::vector<ElementFrame>&)>& visit) {
    NamespaceScopes scopes;
    std::vector<ElementFrame> path;
    pugi::xml_node node = document.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            path.push_back(scopes.Enter(node));
            if (visit(path)) {
                return;
            }
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            scopes.Leave(path.back());
            path.pop_back();
        }
        while (!node.next_sibling()) {
            node = node.parent();
            if (!node || node == document) {
                return;
            }
            // Only elements have children below the document.
            scopes.Leave(path.back());
            path.pop_back();
        }
        node = node.next_sibling();
    }
}

bool IsDeviceElement(const ElementFrame& frame, std::string_view localName) {
    return frame.localName == localName && frame.namespaceUri == kDeviceNamespace;
}

// The element's own text: its text and CDATA children, joined.
std::string OwnText(const pugi::xml_node& element) {
    std::string text;
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

// The text of the first device-namespace `child` element, in document order, whose parent is a
// device-namespace `parent` element.
std::string FirstChildText(const pugi::xml_document& document, std::string_view parent,
                           std::string_view child) {
    std::string text;
    WalkElements(document, [&](const std::vector<ElementFrame>& path) {
        if (path.size() < 2 || !IsDeviceElement(path.back(), child) ||
            !IsDeviceElement(path[path.size() - 2], parent)) {
            return false;
        }
        text = path.back().node.text().get();
        return true;
    });
    return text;
}

// The first controlURL, in document order, of a service whose serviceType child names the type.
// A service may name its type after its controlURL, so each service's first controlURL waits until
// the walk has seen the whole of it.
std::string ServiceControlUrl(const pugi::xml_document& document, std::string_view serviceType) {
    const std::string wanted = "urn:schemas-upnp-org:service:" + std::string(serviceType) + ":1";
    struct Service {
        bool offersType = false;
        long long firstControl = -1;
        std::string controlText;
    };
    std::unordered_map<const void*, Service> services;
    long long order = 0;
    WalkElements(document, [&](const std::vector<ElementFrame>& path) {
        ++order;
        if (path.size() < 2 || !IsDeviceElement(path[path.size() - 2], "service")) {
            return false;
        }
        const ElementFrame& element = path.back();
        if (IsDeviceElement(element, "serviceType") && OwnText(element.node) == wanted) {
            services[path[path.size() - 2].node.internal_object()].offersType = true;
        } else if (IsDeviceElement(element, "controlURL")) {
            Service& service = services[path[path.size() - 2].node.internal_object()];
            if (service.firstControl < 0) {
                service.firstControl = order;
                service.controlText = element.node.text().get();
            }
        }
        return false;
    });
    const Service* first = nullptr;
    for (const auto& [node, service] : services) {
        if (service.offersType && service.firstControl >= 0 &&
            (first == nullptr || service.firstControl < first->firstControl)) {
            first = &service;
        }
    }
    return first ? std::string(TrimWhitespace(first->controlText)) : std::string();
}

std::string ActionOpen(std::string_view serviceType, std::string_view action) {
    return "<u:" + std::string(action) +
           " xmlns:u=\"urn:schemas-upnp-org:service:" + std::string(serviceType) + ":1\">";
}

std::string ActionClose(std::string_view action) {
    return "</u:" + std::string(action) + ">";
}

std::string Element(std::string_view name, std::string_view escapedValue) {
    return "<" + std::string(name) + ">" + std::string(escapedValue) + "</" + std::string(name) + ">";
}

} // namespace

std::string BuildSearchRequest() {
    return "M-SEARCH * HTTP/1.1\r\n"
           "HOST: 239.255.255.250:1900\r\n"
           "ST:upnp:rootdevice\r\n"
           "MAN:\"ssdp:discover\"\r\n"
           "MX:3\r\n"
           "\r\n";
}

std::optional<std::string> ParseSearchReply(std::string_view reply, const asio::ip::address_v4& source) {
    if (reply.find("upnp:rootdevice") == std::string_view::npos &&
        reply.find("UPnP/1.0") == std::string_view::npos) {
        return std::nullopt;
    }
    constexpr std::string_view kHeader = "location:";
    std::size_t header = FindIgnoringCase(reply, kHeader);
    if (header == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t start = header + kHeader.size();
    while (start < reply.size() && (reply[start] == ' ' || reply[start] == '\t')) {
        ++start;
    }
    std::size_t end = reply.find('\r', start);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view url = TrimWhitespace(reply.substr(start, end - start));

    constexpr std::string_view kScheme = "http://";
    if (url.size() < kScheme.size() || !EqualsIgnoringCase(url.substr(0, kScheme.size()), kScheme)) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(kScheme.size());
    std::string_view authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    if (authority.find('@') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view host = authority;
    std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        std::string_view port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(std::string(port)) > 65535) {
            return std::nullopt;
        }
    }
    in_addr parsed{};
    if (inet_pton(AF_INET, std::string(host).c_str(), &parsed) != 1 ||
        asio::ip::address_v4(ntohl(parsed.s_addr)) != source) {
        return std::nullopt;
    }
    return std::string(url);
}

std::optional<std::string> CombineUrl(std::string_view base, std::string_view reference) {
    UriParts baseParts = SplitUri(base);
    if (!baseParts.scheme) {
        return std::nullopt;
    }
    UriParts ref = SplitUri(reference);
    UriParts target;
    if (ref.scheme) {
        target = ref;
        target.path = RemoveDotSegments(ref.path);
    } else {
        if (ref.authority) {
            target.authority = ref.authority;
            target.path = RemoveDotSegments(ref.path);
            target.query = ref.query;
        } else {
            if (ref.path.empty()) {
                target.path = baseParts.path;
                target.query = ref.query ? ref.query : baseParts.query;
            } else {
                target.path =
                    RemoveDotSegments(ref.path.starts_with('/') ? ref.path : MergePaths(baseParts, ref.path));
                target.query = ref.query;
            }
            target.authority = baseParts.authority;
        }
        target.scheme = baseParts.scheme;
    }
    target.fragment = ref.fragment;
    return Recompose(target);
}

std::optional<GatewayService> ParseDeviceDescription(std::string_view xml, std::string_view descriptionUrl) {
    pugi::xml_document document = LoadXml(xml);
    std::string deviceType = FirstChildText(document, "device", "deviceType");
    if (deviceType.find("InternetGatewayDevice") == std::string::npos) {
        return std::nullopt;
    }
    GatewayService service{ServiceControlUrl(document, "WANIPConnection"), "WANIPConnection"};
    if (service.controlUrl.empty()) {
        service = {ServiceControlUrl(document, "WANPPPConnection"), "WANPPPConnection"};
        if (service.controlUrl.empty()) {
            return std::nullopt;
        }
    }
    std::string urlBase;
    WalkElements(document, [&](const std::vector<ElementFrame>& path) {
        if (path.size() == 2 && IsDeviceElement(path[0], "root") && IsDeviceElement(path[1], "URLBase")) {
            urlBase = TrimWhitespace(path[1].node.text().get());
            return true;
        }
        return false;
    });
    std::string base = urlBase.empty() ? std::string(descriptionUrl) : urlBase;
    std::optional<std::string> control = CombineUrl(base, service.controlUrl);
    if (!control) {
        throw UpnpError("the control URL " + service.controlUrl + " has no absolute base (" + base + ")");
    }
    service.controlUrl = *control;
    return service;
}

std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string SoapAction(std::string_view serviceType, std::string_view action) {
    return "\"urn:schemas-upnp-org:service:" + std::string(serviceType) + ":1#" + std::string(action) + "\"";
}

std::string BuildSoapEnvelope(std::string_view actionBody) {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
           std::string(actionBody) + "</s:Body></s:Envelope>";
}

std::string AddPortMappingBody(std::string_view serviceType, std::uint16_t externalPort,
                               std::uint16_t internalPort, const asio::ip::address_v4& internalClient,
                               std::string_view description, std::uint32_t leaseDuration) {
    constexpr std::string_view kAction = "AddPortMapping";
    std::uint16_t internal = internalPort == 0 ? externalPort : internalPort;
    return ActionOpen(serviceType, kAction) + Element("NewRemoteHost", "") +
           Element("NewExternalPort", std::to_string(externalPort)) + Element("NewProtocol", "UDP") +
           Element("NewInternalPort", std::to_string(internal)) +
           Element("NewInternalClient", internalClient.to_string()) + Element("NewEnabled", "1") +
           Element("NewPortMappingDescription", XmlEscape(description)) +
           Element("NewLeaseDuration", std::to_string(leaseDuration)) + ActionClose(kAction);
}

std::string DeletePortMappingBody(std::string_view serviceType, std::uint16_t externalPort) {
    constexpr std::string_view kAction = "DeletePortMapping";
    return ActionOpen(serviceType, kAction) + Element("NewRemoteHost", "") +
           Element("NewExternalPort", std::to_string(externalPort)) + Element("NewProtocol", "UDP") +
           ActionClose(kAction);
}

std::string GetExternalIPAddressBody(std::string_view serviceType) {
    constexpr std::string_view kAction = "GetExternalIPAddress";
    return ActionOpen(serviceType, kAction) + ActionClose(kAction);
}

void CheckSoapResponse(long httpStatus, std::string_view body) {
    pugi::xml_document document;
    bool parsed = static_cast<bool>(document.load_buffer(body.data(), body.size()));
    pugi::xpath_node fault;
    if (parsed) {
        fault = document.select_node(
            ("//*[local-name()='Fault' and namespace-uri()='" + std::string(kSoapEnvelopeNamespace) + "']")
                .c_str());
    }
    bool statusOk = httpStatus >= 200 && httpStatus <= 299;
    if (statusOk && !fault) {
        if (!parsed) {
            throw UpnpError("HTTP " + std::to_string(httpStatus) + " with a body that is not XML");
        }
        return;
    }
    std::string message = "HTTP " + std::to_string(httpStatus);
    if (fault) {
        std::string code(TrimWhitespace(SelectText(fault.node(), ".//*[local-name()='errorCode']")));
        std::string text(TrimWhitespace(SelectText(fault.node(), ".//*[local-name()='errorDescription']")));
        if (code.empty() && text.empty()) {
            text = TrimWhitespace(SelectText(fault.node(), ".//*[local-name()='faultstring']"));
        }
        message += ", SOAP fault";
        if (!code.empty()) {
            message += " " + code;
        }
        if (!text.empty()) {
            message += " " + text;
        }
    }
    throw UpnpError(message);
}

std::optional<asio::ip::address> ParseExternalIPAddress(std::string_view body) {
    pugi::xml_document document;
    if (!document.load_buffer(body.data(), body.size())) {
        return std::nullopt;
    }
    std::string text(TrimWhitespace(SelectText(document, "//NewExternalIPAddress")));
    std::error_code error;
    asio::ip::address address = asio::ip::make_address(text, error);
    if (text.empty() || error) {
        return std::nullopt;
    }
    return address;
}

} // namespace secure_transport
