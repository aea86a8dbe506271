-- Plain data module.
return { name = "fixture", version = 3 }
