int mirror_placeholder_;
