// Filled in by the tampering test.
