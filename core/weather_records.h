// The weather city list: provinces with their cities and each city's weather code, in the order of
// the downloaded list.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct CityModel {
  std::string cityName;
  std::string cityId;  // sent as the weather query's "citykey"
};

struct ProvenceModel {
  std::string provenceName;
  std::vector<std::shared_ptr<CityModel>> cityArr;
};

using CityList = std::vector<std::shared_ptr<ProvenceModel>>;
