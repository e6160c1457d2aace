// Filled in by the concurrency tests.
