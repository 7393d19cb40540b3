return { words = { "hello", "from", "the", "bundles" } }
