// The toolkit layer.
