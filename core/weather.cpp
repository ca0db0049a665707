// The weather operations of the home model store: the city list (JSON) and the current weather of
// one city (XML).
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <mutex>

#include "platform/net/http_client.h"
#include "core/msg_manager.h"

// The two services are constants of the build; the defaults point at a local server.
#ifndef SMARTHOME_CITY_LIST_URL
#define SMARTHOME_CITY_LIST_URL "http://127.0.0.1:10080/citylist.json"
#endif
#ifndef SMARTHOME_WEATHER_QUERY_URL
#define SMARTHOME_WEATHER_QUERY_URL "http://127.0.0.1:10080/WeatherApi?citykey="
#endif

using fnd::Value;

std::string MsgManager::defaultCityListUrl() { return SMARTHOME_CITY_LIST_URL; }
std::string MsgManager::defaultWeatherQueryUrl() { return SMARTHOME_WEATHER_QUERY_URL; }

// Replaces both addresses together, so a caller interested in one still overwrites the other. The
// weather address must end where the key belongs, since the key is simply appended to it.
void MsgManager::setWeatherAddresses(std::string cityListUrl, std::string weatherQueryUrl) {
  cityListUrl_ = std::move(cityListUrl);
  weatherQueryUrl_ = std::move(weatherQueryUrl);
}

namespace {

// A missing or non-string value becomes the empty text, so a code written as the number 101
// instead of "101" reads as having no code.
std::string textOf(const Value& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// The first child element of parent with the given name.
xmlNode* childNamed(xmlNode* parent, const char* name) {
  // Accepting null lets lookups be chained: if the outer element is missing, the inner search
  // yields null as well.
  if (!parent) return nullptr;
  for (xmlNode* n = parent->children; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0) return n;
  }
  return nullptr;
}

std::string contentOf(xmlNode* node) {
  // libxml2 allocates this text for the caller, so it is copied into out and then released with
  // xmlFree.
  xmlChar* text = xmlNodeGetContent(node);
  std::string out = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return out;
}

}  // namespace

// Has no error result: a body that does not parse, or has no array under the top key, gives an
// empty list, just as an empty array does.
CityList parseCityList(std::string_view body) {
  CityList list;
  auto root = fnd::parse(body);
  if (!root) return list;
  const Value& provinces = fnd::lookup(*root, "城市代码");
  if (!provinces.is_array()) return list;
  for (const Value& p : provinces) {
    auto province = std::make_shared<ProvenceModel>();
    province->provenceName = textOf(fnd::lookup(p, "省"));
    const Value& cities = fnd::lookup(p, "市");
    // A province without an array of cities is still listed, with an empty cityArr.
    if (cities.is_array()) {
      for (const Value& c : cities) {
        auto city = std::make_shared<CityModel>();
        city->cityName = textOf(fnd::lookup(c, "市名"));
        city->cityId = textOf(fnd::lookup(c, "编码"));
        province->cityArr.push_back(std::move(city));
      }
    }
    list.push_back(std::move(province));
  }
  return list;
}

std::optional<std::vector<std::string>> parseWeather(std::string_view body) {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
  // xmlReadMemory takes the length as an int, so a larger size would not survive the cast below.
  if (body.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  // Recovery is not requested, so a body that is not well-formed, such as one with an unclosed
  // element, gives null instead of a partial tree. XML_PARSE_NONET keeps the parser from fetching
  // anything over the network.
  xmlDoc* doc = xmlReadMemory(body.data(), static_cast<int>(body.size()), "weather.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return std::nullopt;
  xmlNode* root = xmlDocGetRootElement(doc);
  xmlNode* wendu = childNamed(root, "wendu");
  xmlNode* shidu = childNamed(root, "shidu");
  xmlNode* pm25 = childNamed(childNamed(root, "environment"), "pm25");
  std::optional<std::vector<std::string>> out;
  // All three elements must be present, though one may be empty and then gives an empty text.
  // contentOf copies the texts, so they outlive the tree freed next.
  if (wendu && shidu && pm25) out = std::vector<std::string>{contentOf(wendu), contentOf(shidu), contentOf(pm25)};
  xmlFreeDoc(doc);
  return out;
}

void MsgManager::getCityCodeWithNetComplection(CityListCompletion completion) {
  // The store lives for the whole process, so the completion may refer to it.
  net::httpGet(cityListUrl_, [this, completion = std::move(completion)](
                            std::optional<std::string> body, std::optional<NetError> error) {
    // Returning here leaves cityCodeArr as it was, so a failed download keeps the earlier list.
    if (error) {
      if (completion) completion(std::nullopt, error);
      return;
    }
    CityList list = parseCityList(*body);
    // Stored even when there is no completion, and before it is called, so the completion already
    // finds the new list in the store. The copy shares its province and city objects with list: a
    // change made through one shows in the other.
    cityCodeArr = list;
    if (completion) completion(list, std::nullopt);
  });
}

void MsgManager::getAirParamFromCityKey(const std::string& cityKey, WeatherCompletion completion) {
  net::httpGet(weatherQueryUrl_ + cityKey, [completion = std::move(completion)](
                                          std::optional<std::string> body,
                                          std::optional<NetError> error) {
    // Unlike the city list, the weather is not stored, so without a completion there is nobody to
    // parse the body for.
    if (!completion) return;
    if (error) {
      completion(std::nullopt, error);
      return;
    }
    auto values = parseWeather(*body);
    // An answer that arrived but cannot be used is reported as an error too, so the completion
    // gets either values or an error, never both.
    if (!values) {
      completion(std::nullopt, NetError{"weather answer is not XML or lacks wendu, shidu or environment/pm25", 200});
      return;
    }
    completion(values, std::nullopt);
  });
}
