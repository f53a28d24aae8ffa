# Archive sources are added here with target_sources(quorlane_objects PRIVATE ...).
