# Core tests are added here.
