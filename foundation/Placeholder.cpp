// Removed once the first foundation source lands.
