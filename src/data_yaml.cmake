# Data::fromYAML lives in its own source file, on the YAML parser's event interface.
target_sources(quorlane_objects PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/data_yaml.cpp)
