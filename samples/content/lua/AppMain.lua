-- Entry module of the sample content.
print("AppMain: the sample content is running")
