# Data::fromYAML lives in its own source file (target_sources(quorlane_objects PRIVATE ...)).
