[[PARAMETERS]]
sampler2D a = sampler_state { TexUnit = 12; };
[[CONTEXTS]]
context X { ZEnable = maybe; }
[[CONTEXTS]
